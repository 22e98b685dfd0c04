<?xml version="1.0" encoding="UTF-8"?>
<!--
  The page-info document as the saving stages read it. Everything the
  analysers wrote is copied unchanged, except each document's element-tree
  copy ("HTMLDOM"), which no later stage reads. In its place every "frame"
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
       order them. -->
  <xsl:template match="frame">
    <xsl:copy>
      <xsl:apply-templates select="@*"/>
      <xsl:variable name="base" select="(HTMLDOM//*[translate(name(), 'base', 'BASE') = 'BASE']
                   /@*[translate(name(), 'EFHR', 'efhr') = 'href'])[1]"/>
      <xsl:if test="$base">
        <xsl:attribute name="base"><xsl:value-of select="$base"/></xsl:attribute>
      </xsl:if>
      <xsl:apply-templates select="node()[not(self::frame) and not(self::HTMLDOM)]"/>
      <anchors>
        <xsl:apply-templates mode="link" select="HTMLDOM//*[translate(name(), 'a', 'A') = 'A']">
          <xsl:with-param name="attribute" select="'href'"/>
        </xsl:apply-templates>
      </anchors>
      <forms>
        <xsl:apply-templates mode="link" select="HTMLDOM//*[translate(name(), 'form', 'FORM') = 'FORM']">
          <xsl:with-param name="attribute" select="'action'"/>
        </xsl:apply-templates>
      </forms>
      <xsl:apply-templates select="frame"/>
    </xsl:copy>
  </xsl:template>

  <!-- The browser may report HTML attribute names in either case. -->
  <xsl:template mode="link" match="*">
    <xsl:param name="attribute"/>
    <xsl:variable name="address"
        select="(@*[translate(name(), 'ACDEFHINORT', 'acdefhinort') = $attribute])[1]"/>
    <xsl:if test="string($address) != ''">
      <item src="{$address}"/>
    </xsl:if>
  </xsl:template>
</xsl:stylesheet>
