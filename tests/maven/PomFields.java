import java.io.File;
import javax.xml.parsers.DocumentBuilderFactory;
import javax.xml.xpath.XPath;
import javax.xml.xpath.XPathConstants;
import javax.xml.xpath.XPathFactory;
import org.w3c.dom.Document;
import org.w3c.dom.NodeList;

/**
 * Prints, for each path given, "path=value" for every element the POM holds at that path (below
 * project, namespace ignored), or "path" alone when it holds none: the values as a parser reads
 * them, entities resolved. Run as a source file: java PomFields.java POM PATH...
 */
public class PomFields {
  public static void main(String[] args) throws Exception {
    DocumentBuilderFactory factory = DocumentBuilderFactory.newInstance();
    factory.setFeature("http://apache.org/xml/features/disallow-doctype-decl", true);
    Document pom = factory.newDocumentBuilder().parse(new File(args[0]));
    XPath xpath = XPathFactory.newInstance().newXPath();
    for (int i = 1; i < args.length; ++i) {
      StringBuilder expression = new StringBuilder("/*[local-name()='project']");
      for (String step : args[i].split("/")) {
        expression.append("/*[local-name()='").append(step).append("']");
      }
      NodeList nodes = (NodeList) xpath.evaluate(expression.toString(), pom, XPathConstants.NODESET);
      if (nodes.getLength() == 0) {
        System.out.println(args[i]);
      }
      for (int n = 0; n < nodes.getLength(); ++n) {
        System.out.println(args[i] + "=" + nodes.item(n).getTextContent().trim());
      }
    }
  }
}
