<?xml version="1.0" encoding="UTF-8"?>
<!--
  The page-info document as the saving stages read it. Everything the
  analysers wrote is copied unchanged, except each document's element-tree
  copy ("HTMLDOM"), which no later stage reads. In its place every "frame"
  gets an "anchors" and a "forms" group: one "item" per A element with an
  href and per FORM element with an action, the address as the page wrote
  it in "src". Frame source resolution then makes those addresses full and
  records their relative forms, from which the links are rewritten.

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
