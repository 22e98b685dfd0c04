<?xml version="1.0" encoding="UTF-8"?>
<!--
  The page-info document as the saving stages read it. Everything the
  analysers wrote is copied unchanged, except each document's element-tree
  copy ("HTMLDOM") and what the images analyser records of each image
  beside its address (its size, dimensions and type), which no later stage
  reads: a page of many images costs their addresses alone. In its place every "frame"
  gets an "anchors" and a "forms" group: one "item" per A element with an
  href and per FORM element with an action, the address as the page wrote
  it in "src". A document with a BASE element that has an href gets that
  href, as written, in the frame's "base" attribute (the first such element
  counts, as for browsers). Frame source resolution then makes all those
  addresses full, resolving the document's against its base, and records
  their relative forms, from which the links are rewritten.

  Stored in the program in scrambled form: run store_stylesheet.py after
  changing this file.
-->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="xml" omit-xml-declaration="yes" encoding="UTF-8"/>

  <xsl:template match="@*|node()">
    <xsl:copy>
      <xsl:apply-templates select="@*|node()"/>
    </xsl:copy>
  </xsl:template>

  <!-- The groups come first, then the frame's own frames, as the analysers
       order them.

       Element names are matched in every letter case. XSLT 1.0 cannot fold
       case, and translate() on the name of every element of the tree copy
       costs far more than the whole copy: a template whose pattern lists
       each spelling is chosen by name, so each walk below costs one lookup
       per element. Attributes are folded with translate() only where few
       are looked at (a BASE, a FORM, what precedes an anchor's href). -->
  <xsl:template match="frame">
    <xsl:copy>
      <xsl:apply-templates select="@*"/>
      <!-- For each BASE with an href, in document order, the href's length,
           ":" and the href: the first is taken apart again below. -->
      <xsl:variable name="bases">
        <xsl:apply-templates mode="base" select="HTMLDOM//*"/>
      </xsl:variable>
      <xsl:if test="string($bases) != ''">
        <xsl:attribute name="base">
          <xsl:value-of select="substring(substring-after($bases, ':'), 1, substring-before($bases, ':'))"/>
        </xsl:attribute>
      </xsl:if>
      <!-- What holds no frame is copied whole, without a template for each
           of its nodes: the same copy, at a fraction of the work. -->
      <xsl:for-each select="node()[not(self::frame) and not(self::HTMLDOM)]">
        <xsl:choose>
          <xsl:when test="self::images">
            <images>
              <xsl:for-each select="item">
                <item src="{@src}"/>
              </xsl:for-each>
            </images>
          </xsl:when>
          <xsl:when test=".//frame">
            <xsl:apply-templates select="."/>
          </xsl:when>
          <xsl:otherwise>
            <xsl:copy-of select="."/>
          </xsl:otherwise>
        </xsl:choose>
      </xsl:for-each>
      <anchors>
        <xsl:apply-templates mode="anchor" select="HTMLDOM//*"/>
      </anchors>
      <forms>
        <xsl:apply-templates mode="form" select="HTMLDOM//*"/>
      </forms>
      <xsl:apply-templates select="frame"/>
    </xsl:copy>
  </xsl:template>

  <xsl:template mode="base" match="BASE|BASe|BAsE|BAse|BaSE|BaSe|BasE|Base|bASE|bASe|bAsE|bAse|baSE|baSe|basE|base">
    <xsl:for-each select="(@*[translate(name(), 'EFHR', 'efhr') = 'href'])[1]">
      <xsl:value-of select="concat(string-length(.), ':', .)"/>
    </xsl:for-each>
  </xsl:template>
  <xsl:template mode="base" match="*"/>

  <!-- An anchor's first attribute named href in any letter case gives its
       item, when it is not empty. -->
  <xsl:template mode="anchor" match="A|a">
    <xsl:apply-templates mode="href" select="@*"/>
  </xsl:template>
  <xsl:template mode="anchor" match="*"/>
  <xsl:template mode="href"
      match="@HREF|@HREf|@HReF|@HRef|@HrEF|@HrEf|@HreF|@Href|@hREF|@hREf|@hReF|@hRef|@hrEF|@hrEf|@hreF|@href">
    <xsl:variable name="at" select="position()"/>
    <xsl:if test=". != '' and not(../@*[position() &lt; $at][translate(name(), 'EFHR', 'efhr') = 'href'])">
      <item src="{.}"/>
    </xsl:if>
  </xsl:template>
  <xsl:template mode="href" match="@*"/>

  <!-- Likewise a form's first attribute named action. -->
  <xsl:template mode="form" match="FORM|FORm|FOrM|FOrm|FoRM|FoRm|ForM|Form|fORM|fORm|fOrM|fOrm|foRM|foRm|forM|form">
    <xsl:variable name="address" select="(@*[translate(name(), 'ACINOT', 'acinot') = 'action'])[1]"/>
    <xsl:if test="string($address) != ''">
      <item src="{$address}"/>
    </xsl:if>
  </xsl:template>
  <xsl:template mode="form" match="*"/>
</xsl:stylesheet>
